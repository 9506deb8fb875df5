// styles/notes.js - sticky notes on a board.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({ accent: "#ffd166", avatar: false });
