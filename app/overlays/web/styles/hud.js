// styles/hud.js - a game heads-up display with gauges.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({ accent: "#00f5d4", bar: true });
