// styles/goal-thermo.js - a thermometer rising towards the goal.
import { goalDesign } from "./goal-tube.js";

export default goalDesign({ accent: "#ef233c", ring: false });
