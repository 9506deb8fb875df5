// styles/goal-ring.js - a ring closing around the count.
import { goalDesign } from "./goal-tube.js";

export default goalDesign({ accent: "#06d6a0", ring: true });
