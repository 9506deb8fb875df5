// styles/league.js - a sports league table.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({ accent: "#3a86ff" });
