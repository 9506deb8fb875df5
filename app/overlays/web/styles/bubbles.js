// styles/bubbles.js - floating bubbles.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({
  accent: "#4cc9f0",
  pace: { gap: 1200, orderGap: 1600 },
});
