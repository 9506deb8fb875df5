// styles/orbit.js - planets orbiting the leader.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({
  accent: "#b388ff",
  pace: { gap: 1200, orderGap: 1600 },
});
