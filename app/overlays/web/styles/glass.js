// styles/glass.js - a frosted glass panel.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({ accent: "#7df9ff" });
