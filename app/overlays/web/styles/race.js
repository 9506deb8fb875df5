// styles/race.js - a race of bars towards the leader.
import { rankingDesign } from "../core/ranking.js";

export default rankingDesign({ accent: "#ef476f", bar: true });
