// styles/neon.js - a ranking glowing in neon.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({ accent: "#ff2d55", className: "neon-list" });
