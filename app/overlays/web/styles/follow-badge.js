// styles/follow-badge.js - a round badge.
import { followDesign } from "./follow-card.js";

export default followDesign({ accent: "#14a37f" });
