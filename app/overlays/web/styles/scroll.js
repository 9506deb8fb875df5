// styles/scroll.js - an old parchment roll.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({ accent: "#bc6c25", medal: true });
