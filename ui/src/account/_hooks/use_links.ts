// ui/src/account/_hooks/use_links.ts - the account's TikTok and Roblox links (`account_links_get`)
// and every change to them: the TikTok link through Chrome (`capture_link_tiktok`, cancelled with
// `capture_link_tiktok_cancel`), by hand (`account_tiktok_manual_set` {req}), its removal
// (`account_tiktok_link_delete`) and the Roblox link (`account_roblox_link_set` {robloxUserId}).
//
// The links are read again after each change. The linked Roblox user's names come from
// `account_roblox_lookup`; when that fails the screen shows the id alone.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { createForm, type FormModel } from "../../shared/form/ctx";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { createStore, type Store } from "../../shared/store";
import {
  type AccountLinksView,
  type LinkReply,
  readLinkReply,
  readLinksView,
  readRobloxLookup,
  readTikTokLink,
  type RobloxLookup,
  type TikTokLink,
} from "./links_model";

export interface ManualValues {
  uniqueId: string;
  tiktokUserId: string;
  nickname: string;
  replace: boolean;
}

export interface LinksState {
  value: AccountLinksView | null;
  // The read's failure; the last value stays.
  error: CommandError | null;
  loading: boolean;
  // A Chrome link is waiting for its answer.
  linking: boolean;
  // The last Chrome link's answer.
  reply: LinkReply | null;
  // The failure of the last Chrome link, cancel or removal.
  actionError: CommandError | null;
  removing: boolean;
  robloxUser: RobloxLookup | null;
}

export interface LinksModel {
  state: Store<LinksState>;
  manual: FormModel<ManualValues, TikTokLink | null>;
  reload(): Promise<void>;
  // The answer, or null when it failed or a link was already waiting.
  linkTikTok(): Promise<LinkReply | null>;
  cancelLink(): Promise<void>;
  // Leaving the screen ends a Chrome link that still waits for a sign-in, so that the next visit
  // can start one again.
  stop(): void;
  removeTikTok(): Promise<boolean>;
  // Null when the Roblox account is linked, else the failure.
  setRoblox(robloxUserId: string): Promise<CommandError | null>;
}

export function createLinks(ipc: Ipc): LinksModel {
  const state = createStore<LinksState>({
    value: null,
    error: null,
    loading: false,
    linking: false,
    reply: null,
    actionError: null,
    removing: false,
    robloxUser: null,
  });
  let generation = 0;

  const lookUpLinkedRoblox = async (view: AccountLinksView) => {
    const id = view.links.roblox?.roblox_user_id;
    if (id === undefined) {
      state.update((s) => ({ ...s, robloxUser: null }));
      return;
    }
    if (state.get().robloxUser?.roblox_user_id === id) {
      return;
    }
    try {
      const user = readRobloxLookup(await ipc.invoke("account_roblox_lookup", { robloxUserId: id }));
      if (state.get().value?.links.roblox?.roblox_user_id === id) {
        state.update((s) => ({ ...s, robloxUser: user }));
      }
    } catch {
      state.update((s) => ({ ...s, robloxUser: null }));
    }
  };

  const reload = async () => {
    const mine = ++generation;
    state.update((s) => ({ ...s, loading: true }));
    try {
      const view = readLinksView(await ipc.invoke("account_links_get"));
      if (mine !== generation) return;
      state.update((s) => ({ ...s, value: view, error: null, loading: false }));
      await lookUpLinkedRoblox(view);
    } catch (raw) {
      if (mine === generation) {
        state.update((s) => ({ ...s, error: toCommandError(raw), loading: false }));
      }
    }
  };

  const cancelLink = async () => {
    try {
      await ipc.invoke<boolean>("capture_link_tiktok_cancel");
    } catch (raw) {
      state.update((s) => ({ ...s, actionError: toCommandError(raw) }));
    }
  };

  const manual = createForm<ManualValues, TikTokLink | null>(
    { uniqueId: "", tiktokUserId: "", nickname: "", replace: false },
    async (values) => {
      const answer = (await ipc.invoke("account_tiktok_manual_set", {
        req: {
          uniqueId: values.uniqueId,
          tiktokUserId: values.tiktokUserId,
          nickname: values.nickname,
          replace: values.replace,
        },
      })) as Record<string, unknown> | null;
      await reload();
      return readTikTokLink(answer?.tiktok);
    },
  );

  return {
    state,
    manual,
    reload,
    async linkTikTok() {
      if (state.get().linking) {
        return null;
      }
      state.update((s) => ({ ...s, linking: true, reply: null, actionError: null }));
      try {
        const reply = readLinkReply(await ipc.invoke("capture_link_tiktok"));
        state.update((s) => ({ ...s, linking: false, reply }));
        if (reply.result === "verified") {
          await reload();
        }
        return reply;
      } catch (raw) {
        state.update((s) => ({ ...s, linking: false, actionError: toCommandError(raw) }));
        return null;
      }
    },
    cancelLink,
    stop() {
      if (state.get().linking) {
        void cancelLink();
      }
    },
    async removeTikTok() {
      if (state.get().removing) {
        return false;
      }
      state.update((s) => ({ ...s, removing: true, reply: null, actionError: null }));
      try {
        await ipc.invoke("account_tiktok_link_delete");
        state.update((s) => ({ ...s, removing: false }));
        await reload();
        return true;
      } catch (raw) {
        state.update((s) => ({ ...s, removing: false, actionError: toCommandError(raw) }));
        return false;
      }
    },
    async setRoblox(robloxUserId) {
      try {
        await ipc.invoke("account_roblox_link_set", { robloxUserId });
      } catch (raw) {
        return toCommandError(raw);
      }
      await reload();
      return null;
    },
  };
}

export function useLinks(): LinksModel {
  const { ipc } = useServices();
  const links = useMemo(() => createLinks(ipc), [ipc]);
  useEffect(() => {
    void links.reload();
    return () => links.stop();
  }, [links]);
  return links;
}
