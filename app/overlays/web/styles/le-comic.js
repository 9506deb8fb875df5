// styles/le-comic.js - a comic speech balloon.
import { lastEventDesign } from "./le-card.js";

export default lastEventDesign({ accent: "#ffd60a" });
