// ui/src/account/_hooks/use_verification.ts - the e-mail state of the signed-in account
// (`account_verification_status`): its address, whether it is verified and whether the account
// requires it. The state follows the session, so it is read again whenever the session's address
// or verification changes.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { useSession } from "../../layout/_hooks/use_session";
import type { Ipc } from "../../shared/ipc";
import { createResource, type Resource, type ResourceState } from "../../shared/resource";
import { useStore } from "../../shared/store";

export interface VerificationStatus {
  email: string;
  email_verified: boolean;
  required: boolean;
}

export function readVerification(value: unknown): VerificationStatus {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  return {
    email: typeof v.email === "string" ? v.email : "",
    email_verified: v.email_verified === true,
    required: v.required === true,
  };
}

export function createVerification(ipc: Ipc): Resource<VerificationStatus> {
  return createResource(ipc, { command: "account_verification_status", read: readVerification });
}

export function useVerification(): [ResourceState<VerificationStatus>, Resource<VerificationStatus>] {
  const { ipc } = useServices();
  const verification = useMemo(() => createVerification(ipc), [ipc]);
  const session = useSession().value;
  const email = session !== null && session.state !== "logged_out" ? session.email : null;
  const verified = session !== null && session.state !== "logged_out" && session.email_verified;
  useEffect(() => {
    if (email !== null) {
      void verification.reload();
    }
  }, [verification, email, verified]);
  return [useStore(verification.state), verification];
}
