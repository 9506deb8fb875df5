// styles/tm-bar.js - a wide bar clock.
import { timerDesign } from "./tm-digital.js";

export default timerDesign({ accent: "#ffbe0b", ring: false });
