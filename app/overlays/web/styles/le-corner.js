// styles/le-corner.js - a small corner notice.
import { lastEventDesign } from "./le-card.js";

export default lastEventDesign({ accent: "#4361ee" });
