// styles/blocks.js - chunky blocks with a bar per row.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({ accent: "#06d6a0", bar: true });
