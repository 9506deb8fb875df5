// styles/af-marquee.js - the activity feed as one full-width strip.
import { feedDesign } from "./af-chat.js";

export default feedDesign({
  accent: "#ff2d55",
  fullWidth: true,
  pace: { gap: 1000, orderGap: 1800 },
});
