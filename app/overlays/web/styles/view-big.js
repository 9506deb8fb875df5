// styles/view-big.js - one big number.
import { viewersDesign } from "./view-chip.js";

export default viewersDesign({ accent: "#ff2d55", chart: true });
