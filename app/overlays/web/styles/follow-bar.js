// styles/follow-bar.js - a rail along the screen.
import { followDesign } from "./follow-card.js";

export default followDesign({ accent: "#7cf2c8" });
