// styles/poll-cards.js - the options as cards in a row.
import { pollDesign } from "./poll-bars.js";

export default pollDesign({ accent: "#ff9f1c", className: "cards" });
