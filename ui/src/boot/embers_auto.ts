// ui/src/boot/embers_auto.ts - binds the embers animation to the page's canvases at load.
import { autoBind } from "./embers";

autoBind(document.body);
