// styles/af-stack.js - the activity feed as stacked cards.
import { feedDesign } from "./af-chat.js";

export default feedDesign({ accent: "#8338ec" });
