// styles/ticker.js - one full-width strip of the ranking.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({
  accent: "#ff2d55",
  fullWidth: true,
  avatar: true,
});
