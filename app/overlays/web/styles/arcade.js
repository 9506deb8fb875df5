// styles/arcade.js - a pixel high-score table.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({ accent: "#f9f871", avatar: false });
