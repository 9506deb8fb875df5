// styles/poll-orbs.js - the options as orbs that grow with their votes.
import { pollDesign } from "./poll-bars.js";

export default pollDesign({ accent: "#4cc9f0", className: "orbs" });
