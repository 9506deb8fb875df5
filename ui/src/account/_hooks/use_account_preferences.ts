// ui/src/account/_hooks/use_account_preferences.ts - the language and theme stored with the account
// in the cloud (`account_preferences_get`), which this device adopts at sign-in unless they are
// the cloud's defaults.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import type { Ipc } from "../../shared/ipc";
import { createResource, type Resource, type ResourceState } from "../../shared/resource";
import { useStore } from "../../shared/store";

export interface AccountPreferences {
  language: string;
  theme: string;
  is_default: boolean;
}

export function readAccountPreferences(value: unknown): AccountPreferences {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  return {
    language: typeof v.language === "string" ? v.language : "",
    theme: typeof v.theme === "string" ? v.theme : "",
    is_default: v.is_default === true,
  };
}

export function createAccountPreferences(ipc: Ipc): Resource<AccountPreferences> {
  return createResource(ipc, { command: "account_preferences_get", read: readAccountPreferences });
}

export function useAccountPreferences(): ResourceState<AccountPreferences> {
  const { ipc } = useServices();
  const preferences = useMemo(() => createAccountPreferences(ipc), [ipc]);
  useEffect(() => {
    void preferences.reload();
  }, [preferences]);
  return useStore(preferences.state);
}
