// styles/ocean.js - an aquarium of rising bubbles.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({
  accent: "#00b4d8",
  bar: true,
  pace: { gap: 1200, orderGap: 1600 },
});
