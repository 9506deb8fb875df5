// styles/poll-tv.js - a TV game-show board.
import { pollDesign } from "./poll-bars.js";

export default pollDesign({ accent: "#ffd60a", className: "tv" });
