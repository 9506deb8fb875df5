// styles/cards.js - player cards side by side.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({ accent: "#8338ec", medal: true });
