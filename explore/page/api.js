// The requests: every figure the page shows is the reply of the server's
// JSON API (docs/api-http.md), which answers from the quelvint library.

// {ok, status, data} of one POST; data holds the server's message in
// `error` when it refused, or says why there is no reply.  `signal` (an
// AbortController's) closes the request: {ok: false, stopped: true}.
export async function api(path, body, signal) {
  let response;
  try {
    response = await fetch(path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body), signal });
  } catch {
    if (signal && signal.aborted) return { ok: false, status: 0, stopped: true, data: { error: "stopped" } };
    return { ok: false, status: 0, data: { error: "the server does not answer: is quelvint-explore still running?" } };
  }
  let data;
  try {
    data = await response.json();
  } catch {
    data = { error: `reply ${response.status} is not JSON` };
  }
  return { ok: response.ok, status: response.status, data };
}

// The server's message of a refusal, or its status.
export const refusal = (r) => r.data.error || `error ${r.status}`;
