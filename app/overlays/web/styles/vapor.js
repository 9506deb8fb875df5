// styles/vapor.js - vaporwave pastels and a grid.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({ accent: "#ff71ce" });
