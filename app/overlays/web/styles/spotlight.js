// styles/spotlight.js - the leader under a spotlight.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({
  accent: "#ffe066",
  pace: { gap: 1000, orderGap: 1600 },
});
