// styles/le-ribbon.js - a ribbon across the screen.
import { lastEventDesign } from "./le-card.js";

export default lastEventDesign({ accent: "#e63946" });
