// styles/manga.js - black ink panels with speed lines.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({ accent: "#ff006e" });
