// styles/tm-gavel.js - an auction block with a gavel.
import { timerDesign } from "./tm-digital.js";

export default timerDesign({ accent: "#bc6c25", ring: false });
