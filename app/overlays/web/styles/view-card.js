// styles/view-card.js - a card with the count, the peak and a sparkline.
import { viewersDesign } from "./view-chip.js";

export default viewersDesign({ accent: "#4361ee", chart: true });
