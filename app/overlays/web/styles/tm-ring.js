// styles/tm-ring.js - a ring that empties as time runs out.
import { timerDesign } from "./tm-digital.js";

export default timerDesign({ accent: "#00b4d8", ring: true });
