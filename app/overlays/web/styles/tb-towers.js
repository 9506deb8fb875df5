// styles/tb-towers.js - two towers that grow with the score.
import { battleDesign } from "./tb-rope.js";

export default battleDesign({ accent: "#2f80ff", tops: false });
