// styles/king-medal.js - a round badge for the king.
import { kingDesign } from "./king-throne.js";

export default kingDesign({ accent: "#d4a017" });
