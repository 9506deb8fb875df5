// styles/king-banner.js - a royal banner across the screen.
import { kingDesign } from "./king-throne.js";

export default kingDesign({ accent: "#e63946" });
