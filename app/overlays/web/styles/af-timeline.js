// styles/af-timeline.js - the activity feed on a timeline.
import { feedDesign } from "./af-chat.js";

export default feedDesign({ accent: "#06d6a0", avatar: false });
