// kinds/top_likes.js - who has sent the most likes.
import { boardView } from "../core/ranking.js";
import { boardDemo } from "./top_gifters.js";

export const toView = boardView;
export const demo = (ctx) => boardDemo(ctx, 9);
