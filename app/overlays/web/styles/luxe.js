// styles/luxe.js - a tall gold-and-black list.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({ accent: "#d4af37", medal: true });
