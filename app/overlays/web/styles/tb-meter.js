// styles/tb-meter.js - a gauge between the two teams.
import { battleDesign } from "./tb-rope.js";

export default battleDesign({ accent: "#ffbe0b", tops: false });
