-- Tables of the social features and the cloud remote. Every user-owned row hangs off the
-- profile, and the profile off the Auth user, so deleting the Auth user removes everything.

create sequence public.profiles_anon_number_seq start with 1000;

create table public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  anon_number integer not null unique,
  display_name text check (display_name is null or char_length(display_name) between 3 and 20),
  friend_code text not null unique check (friend_code ~ '^[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{8}$'),
  show_on_global boolean not null default true,
  publish_profiles boolean not null default true,
  show_device_names boolean not null default false,
  show_profile_names boolean not null default true,
  sync_app_settings boolean not null default false,
  created_at timestamptz not null default now()
);
create index profiles_global_idx on public.profiles (id) where show_on_global;

create table public.app_settings (
  user_id uuid primary key references public.profiles (id) on delete cascade,
  auto_connect boolean,
  low_battery_enabled boolean,
  low_battery_threshold integer check (low_battery_threshold between 0 and 100),
  low_battery_dismissed boolean,
  advanced_stealth boolean,
  native_promo_dismissed boolean,
  tamsel_shown text check (tamsel_shown in ('yes', 'no')),
  updated_at timestamptz not null default now()
);

-- A rig is known only by its type and two salted, truncated hashes made on the user's machine.
create table public.devices (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references public.profiles (id) on delete cascade,
  device_type text not null check (device_type in ('switch2', 'switchgo')),
  serial_key text not null check (char_length(serial_key) between 1 and 64),
  name_key text check (char_length(name_key) between 1 and 64),
  nickname text check (char_length(nickname) <= 40),
  share_code text check (char_length(share_code) <= 8192),
  profiles_updated_at timestamptz,
  created_at timestamptz not null default now(),
  unique (user_id, device_type, serial_key)
);
create index devices_user_created_idx on public.devices (user_id, created_at);

create table public.device_stats (
  device_id uuid primary key references public.devices (id) on delete cascade,
  total_cycles integer not null default 0 check (total_cycles >= 0),
  most_in_day integer not null default 0 check (most_in_day >= 0),
  charge_cycles integer not null default 0 check (charge_cycles >= 0),
  total_seconds integer not null default 0 check (total_seconds >= 0),
  fav_temp integer,
  fav_profile integer,
  fav_hold integer,
  updated_at timestamptz not null default now()
);

-- Daily history behind the weekly and monthly boards: what each rig gained on each UTC day,
-- counted from the rig's first snapshot in this account (so a second-hand rig brings
-- nothing of its earlier owner's).
create table public.device_daily (
  device_id uuid not null references public.devices (id) on delete cascade,
  day date not null,
  user_id uuid not null references public.profiles (id) on delete cascade,
  cycles integer not null default 0 check (cycles >= 0),
  seconds integer not null default 0 check (seconds >= 0),
  primary key (device_id, day)
);
create index device_daily_day_idx on public.device_daily (day, user_id) include (cycles, seconds);

-- Running totals behind the boards, kept by the device_stats and devices triggers so that a
-- board reads the top of one index instead of adding up every rig: per user, the lifetime
-- numbers ("life", one row) and the gains of each calendar week (from Monday) and month, UTC.
create table public.user_periods (
  user_id uuid not null references public.profiles (id) on delete cascade,
  period text not null check (period in ('life', 'week', 'month')),
  starts date not null,
  cycles bigint not null default 0,
  seconds bigint not null default 0,
  primary key (user_id, period, starts)
);
create index user_periods_rank_idx on public.user_periods (period, starts, cycles desc, seconds desc, user_id);

create table public.device_profile_names (
  device_id uuid not null references public.devices (id) on delete cascade,
  slot smallint not null check (slot between 1 and 5),
  name text not null check (char_length(name) between 1 and 20),
  primary key (device_id, slot)
);

create table public.name_requests (
  user_id uuid primary key references public.profiles (id) on delete cascade,
  requested_name text not null check (
    char_length(requested_name) between 3 and 20
    and requested_name ~ '^[A-Za-z0-9 ._-]+$'
    and requested_name !~ '  '
    and requested_name = btrim(requested_name)
  ),
  status text not null default 'pending' check (status in ('pending', 'approved', 'rejected')),
  reject_reason text check (char_length(reject_reason) <= 200),
  created_at timestamptz not null default now(),
  reviewed_at timestamptz
);
create index name_requests_pending_idx on public.name_requests (created_at) where status = 'pending';

-- One row per pair of people, whoever asked first.
create table public.friendships (
  requester uuid not null references public.profiles (id) on delete cascade,
  addressee uuid not null references public.profiles (id) on delete cascade,
  status text not null default 'pending' check (status in ('pending', 'accepted')),
  created_at timestamptz not null default now(),
  accepted_at timestamptz,
  primary key (requester, addressee),
  check (requester <> addressee)
);
create unique index friendships_pair_idx
  on public.friendships (least(requester, addressee), greatest(requester, addressee));
create index friendships_addressee_idx on public.friendships (addressee, requester);

create table public.remote_api_keys (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references public.profiles (id) on delete cascade,
  name text not null check (char_length(name) between 1 and 40),
  key_hash text not null unique check (key_hash ~ '^[0-9a-f]{64}$'),
  key_hint text not null check (char_length(key_hint) = 4),
  scope text not null check (scope in ('read', 'settings', 'fire')),
  created_at timestamptz not null default now(),
  last_used_at timestamptz,
  revoked_at timestamptz
);
create index remote_api_keys_user_idx on public.remote_api_keys (user_id, created_at);

-- The last snapshot the application published, and the token of its broadcast channel.
create table public.remote_state (
  user_id uuid primary key references public.profiles (id) on delete cascade,
  enabled boolean not null default false,
  state jsonb not null default '{}' check (jsonb_typeof(state) = 'object'),
  channel_token text not null unique
    default replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', ''),
  updated_at timestamptz not null default now()
);

create table public.remote_commands (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references public.profiles (id) on delete cascade,
  key_id uuid references public.remote_api_keys (id) on delete set null,
  key_name text,
  action text not null check (action ~ '^[a-z][a-z0-9_]{0,39}$'),
  args jsonb check (args is null or jsonb_typeof(args) = 'object'),
  status text not null default 'pending'
    check (status in ('pending', 'running', 'done', 'failed', 'expired')),
  result jsonb,
  error text,
  created_at timestamptz not null default now(),
  claimed_at timestamptz,
  finished_at timestamptz
);
create index remote_commands_user_created_idx on public.remote_commands (user_id, created_at desc);
create index remote_commands_pending_idx on public.remote_commands (created_at) where status = 'pending';
create index remote_commands_created_idx on public.remote_commands (created_at);

create table public.remote_usage (
  user_id uuid not null references public.profiles (id) on delete cascade,
  day date not null,
  calls integer not null default 0 check (calls >= 0),
  primary key (user_id, day)
);

alter publication supabase_realtime add table public.remote_commands;
