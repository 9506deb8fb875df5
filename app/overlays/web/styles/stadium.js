// styles/stadium.js - a stadium scoreboard.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({ accent: "#ffbe0b", avatar: true });
