// styles/tb-versus.js - two teams face to face, with their best players.
import { battleDesign } from "./tb-rope.js";

export default battleDesign({ accent: "#ff3b5c", tops: true });
