// The Edge Functions route: /functions/v1/<name> runs the same function code as the hosted
// runtime, handed a web-standard Request.
import { createRigApi } from '../supabase/functions/rig-api/handler.js';
import { HttpError } from './http.js';

export class Functions {
  constructor({ url, serviceKey, waitMs }) {
    this.handlers = new Map([['rig-api', createRigApi({ url, serviceKey, ...(waitMs ? { waitMs } : {}) })]]);
    this.origin = url;
  }

  async handle(req, res, url, body) {
    const name = url.pathname.split('/')[3];
    const handler = this.handlers.get(name);
    if (!handler) throw new HttpError(404, { code: 'NOT_FOUND', message: 'Requested function was not found' });
    const headers = new Headers();
    for (const [k, v] of Object.entries(req.headers)) {
      if (typeof v === 'string') headers.set(k, v);
    }
    const request = new Request(new URL(url.pathname + url.search, this.origin), {
      method: req.method, headers, body: ['GET', 'HEAD'].includes(req.method) ? undefined : body,
    });
    const response = await handler(request);
    const out = Buffer.from(await response.arrayBuffer());
    res.writeHead(response.status, Object.fromEntries(response.headers));
    res.end(out);
  }
}
