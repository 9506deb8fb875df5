// styles/podium.js - the top three on a podium, the rest below.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({ accent: "#ffb703", medal: true });
