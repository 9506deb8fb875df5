// styles/goal-jar.js - a jar filling up.
import { goalDesign } from "./goal-tube.js";

export default goalDesign({ accent: "#ffb703", ring: false });
