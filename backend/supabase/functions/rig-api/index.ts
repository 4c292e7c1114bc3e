// Entry point on the hosted Edge runtime. Deploy with JWT verification off (API keys are not
// JWTs): see docs/backend.md and supabase/config.toml.
import { createRigApi } from './handler.js';

const handle = createRigApi({
  url: Deno.env.get('SUPABASE_URL') ?? '',
  serviceKey: Deno.env.get('SUPABASE_SERVICE_ROLE_KEY') ?? '',
});

Deno.serve(handle);
